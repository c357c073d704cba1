"""What goes wrong, the Python way: an exception for a line that cannot be read, warnings
for what the program warns of and goes on."""


def _where(file, line):
    if file is None:
        return ""
    return f"{file}:{line}: " if line else f"{file}: "


class InputError(ValueError):
    """An observation that cannot be read, in the program's words.

    ``file`` is the file it was read from (or None) and ``line`` its line (or None), as the
    program names them in "zenicorr: FILE:LINE: why"; ``str()`` gives "FILE:LINE: why".
    """

    def __init__(self, why, file=None, line=None):
        super().__init__(why)
        self.why, self.file, self.line = why, file, line

    def __str__(self):
        return _where(self.file, self.line) + self.why


class InputWarning(UserWarning):
    """A line passed over and the rest read on, as the program does without --strict.

    ``file``, ``line`` and ``why`` as for InputError.
    """

    def __init__(self, why, file=None, line=None):
        super().__init__(why)
        self.why, self.file, self.line = why, file, line

    def __str__(self):
        return _where(self.file, self.line) + self.why


class SkyWarning(UserWarning):
    """Figures that cannot describe a star in the sky, in the words of the program's warning.

    ``why`` is the program's sentence, ``row`` the label of the observation's row in the
    table given (or None), ``file`` and ``line`` where it was read from, when it was.
    """

    def __init__(self, why, row=None, file=None, line=None):
        super().__init__(why)
        self.why, self.row, self.file, self.line = why, row, file, line

    def __str__(self):
        if self.file is None and self.row is not None:
            return f"row {self.row}: {self.why}"
        return _where(self.file, self.line) + self.why
