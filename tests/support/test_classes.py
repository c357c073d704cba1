"""The classes of a unittest file that hold test cases, their own or inherited from a class of
the same file, as a CMake list: CMake registers one test for each, so that `ctest -R` runs one
class alone and a new class is registered by the next configure, with no edit of CMake.

Usage: test_classes.py FILE.py
The file is parsed, not imported, so that what it imports need not be there at configure time.
"""
import ast
import sys


def test_classes(source):
    classes = {node.name: node for node in ast.parse(source).body if isinstance(node, ast.ClassDef)}

    def has_tests(name, seen=()):
        node = classes.get(name)
        if node is None or name in seen:
            return False
        own = any(isinstance(item, ast.FunctionDef) and item.name.startswith("test")
                  for item in node.body)
        return own or any(isinstance(base, ast.Name) and has_tests(base.id, seen + (name,))
                          for base in node.bases)

    return [name for name in classes if has_tests(name)]


if __name__ == "__main__":
    with open(sys.argv[1], encoding="utf-8") as f:
        print(";".join(test_classes(f.read())), end="")
