"""The dialogue's own texts, as the end-to-end tests expect to see them, held here once.

The shell tests take them from here too: `python3 texts.py NAME` writes the text NAME.
"""
import sys

BANNER_FIRST_LINE = "zenicorr - Computes:\n"
QUESTIONS = [
    "Enter alpha1, the zenith angle for m1 in floating-point: ",
    "Enter alpha2, the zenith angle for m2 in floating-point: ",
    "Enter m1, the visual magnitude at alpha1 in floating-point: ",
    "Enter m2, the visual magnitude at alpha2 in floating-point: ",
    "\nEnter 1 to continue or 0 to exit:",
]
# The figures of the first example, 30 60 5 5.3.
FIGURES = "B.C. = -0.354905, m0 = 4.945096, m_bol = 4.590191."

if __name__ == "__main__":
    if len(sys.argv) != 2 or not isinstance(globals().get(sys.argv[1]), str):
        sys.exit("usage: texts.py BANNER_FIRST_LINE|FIGURES")
    sys.stdout.write(globals()[sys.argv[1]])
