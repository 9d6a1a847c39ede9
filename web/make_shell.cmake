# Puts the ZIP library, the page's script and the worker's into the page template:
# cmake -DTEMPLATE=... -DFFLATE=... -DPAGE=... -DWORKER=... -DOUTPUT=... -P make_shell.cmake
file(READ ${TEMPLATE} page)
file(READ ${FFLATE} fflate)
file(READ ${PAGE} script)
file(READ ${WORKER} worker)
string(REPLACE "@FFLATE_JS@" "${fflate}" page "${page}")
string(REPLACE "@PAGE_JS@" "${script}" page "${page}")
string(REPLACE "@WORKER_JS@" "${worker}" page "${page}")
file(WRITE ${OUTPUT}.tmp "${page}")
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
