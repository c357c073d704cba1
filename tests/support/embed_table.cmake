# Writes the rows of a table of numbers, INPUT (tab-separated, lines starting with # left out),
# as the initializers of an array of structs into OUTPUT: `{a, b, c},` a row.
file(STRINGS ${INPUT} rows REGEX "^[^#]")
list(TRANSFORM rows REPLACE "\t" ", ")
list(TRANSFORM rows PREPEND "    {")
list(TRANSFORM rows APPEND "},")
list(JOIN rows "\n" body)
file(WRITE ${OUTPUT} "// Made from ${INPUT} at build time: do not edit.\n${body}\n")
