"""The one error of the simulator: a file it reads is missing or not in the form it expects."""


class FormatError(Exception):
    """A file that cannot be read, or whose content breaks its format; the text names the file."""

    def __init__(self, path, text, line=None):
        where = path if line is None else "%s, line %d" % (path, line)
        super().__init__("%s: %s" % (where, text))
