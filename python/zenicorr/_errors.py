"""What goes wrong, the Python way: an exception for a line that cannot be read, warnings
for what the program warns of and goes on."""


def _where(file, line):
    if file is None:
        return ""
    return f"{file}:{line}: " if line else f"{file}: "


def _at(row, file, line):
    if file is None and row is not None:
        return f"row {row}: "
    return _where(file, line)


class InputError(ValueError):
    """An observation that cannot be taken, in the program's words.

    ``why`` is what is wrong; ``file`` is the file it was read from (or None) and ``line``
    its line (or None), as the program names them in "zenicorr: FILE:LINE: why"; ``row``
    the label of its row in a table given as data (or None). ``str()`` gives "FILE:LINE:
    why", or "row ROW: why".
    """

    def __init__(self, why, file=None, line=None, row=None):
        super().__init__(why)
        self.why, self.file, self.line, self.row = why, file, line, row

    def __str__(self):
        return _at(self.row, self.file, self.line) + self.why


class InputWarning(UserWarning):
    """An observation passed over and the rest taken, as the program goes on past a bad
    line; with strict=True it is an InputError instead.

    ``why``, ``file``, ``line`` and ``row`` as for InputError.
    """

    def __init__(self, why, file=None, line=None, row=None):
        super().__init__(why)
        self.why, self.file, self.line, self.row = why, file, line, row

    def __str__(self):
        return _at(self.row, self.file, self.line) + self.why


class SkyWarning(UserWarning):
    """Figures that cannot describe a star in the sky, in the words of the program's warning.

    ``why`` is the program's sentence, ``row`` the label of the observation's row in the
    table given (or None), ``file`` and ``line`` where it was read from, when it was.
    """

    def __init__(self, why, row=None, file=None, line=None):
        super().__init__(why)
        self.why, self.row, self.file, self.line = why, row, file, line

    def __str__(self):
        return _at(self.row, self.file, self.line) + self.why
