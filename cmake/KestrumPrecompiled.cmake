# Precompiled headers: the Qt, QCoro and standard headers that most files of a
# target include are parsed once per target instead of once per file, which
# roughly halves the front end's share of a cold build.
#
# kestrum_precompile(<target> [TESTS])      a header set of the target's own
# kestrum_reuse_precompiled(<target> <from>)  the set built for <from>, whose
#                                             compile flags the target shares
# KESTRUM_PRECOMPILE=OFF turns both off (to check that every file includes what
# it uses).
option(KESTRUM_PRECOMPILE "Precompile common Qt and standard headers" ON)
if(KESTRUM_PRECOMPILE)
  # A header the compiler cannot use (flags differ) is parsed as text instead:
  # correct but slow, so it is said.
  add_compile_options(-Winvalid-pch)
endif()

set(KESTRUM_PCH_HEADERS
  <algorithm> <chrono> <cmath> <cstdint> <functional> <memory> <optional> <utility> <vector>
  <QByteArray> <QDebug> <QDir> <QFile> <QFileInfo> <QList> <QObject> <QPointer> <QString> <QStringList>
  <QTimer> <QColor> <QImage> <QPainter> <QRectF>
  <QApplication> <QWidget>
  <QCoroTask>)
set(KESTRUM_PCH_TEST_HEADERS <QTemporaryDir> <QProcess> <gtest/gtest.h>)

function(kestrum_precompile target)
  if(NOT KESTRUM_PRECOMPILE)
    return()
  endif()
  cmake_parse_arguments(P "TESTS" "" "" ${ARGN})
  set(headers ${KESTRUM_PCH_HEADERS})
  if(P_TESTS)
    list(APPEND headers ${KESTRUM_PCH_TEST_HEADERS})
  endif()
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()

function(kestrum_reuse_precompiled target from)
  if(KESTRUM_PRECOMPILE)
    target_precompile_headers(${target} REUSE_FROM ${from})
  endif()
endfunction()
