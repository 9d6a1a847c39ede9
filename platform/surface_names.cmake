# cmake -DFILES="a;b;..." -DSTAMP=file -P surface_names.cmake: fails when one of FILES names a Qt
# type or function (QWidget, Qt::, qApp, qWarning(...)), even in a declaration that compiles
# without Qt's headers; otherwise touches STAMP.
foreach(file IN LISTS FILES)
  file(STRINGS ${file} lines REGEX "Q[A-Z][a-z]|Qt|qApp|q[A-Z][a-z]+\\(")
  foreach(line IN LISTS lines)
    message(SEND_ERROR "${file}: a Qt name on the platform's surface: ${line}")
  endforeach()
endforeach()
file(TOUCH ${STAMP})
