# Puts the ZIP library and the page's script into the page template: cmake -DTEMPLATE=...
# -DFFLATE=... -DPAGE=... -DOUTPUT=... -P make_shell.cmake
file(READ ${TEMPLATE} page)
file(READ ${FFLATE} fflate)
file(READ ${PAGE} script)
string(REPLACE "@FFLATE_JS@" "${fflate}" page "${page}")
string(REPLACE "@PAGE_JS@" "${script}" page "${page}")
file(WRITE ${OUTPUT}.tmp "${page}")
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
