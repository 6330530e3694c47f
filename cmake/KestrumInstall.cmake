# What `cmake --install` puts where a distribution would: the program in bin/,
# the UI module in a private library folder that the program finds through its
# RPATH, and the desktop entry, icons and AppStream metainfo under share/.
# (The string tables and the window icon are compiled into the UI module.)
include(GNUInstallDirs)

set(KESTRUM_PRIVATE_LIBDIR ${CMAKE_INSTALL_LIBDIR}/kestrum)
file(RELATIVE_PATH bin_to_lib /${CMAKE_INSTALL_BINDIR} /${KESTRUM_PRIVATE_LIBDIR})
set_target_properties(kestrum PROPERTIES INSTALL_RPATH "$ORIGIN/${bin_to_lib}")
install(TARGETS kestrum RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS kestrum_app LIBRARY DESTINATION ${KESTRUM_PRIVATE_LIBDIR})

# The 256 px icon is rendered from the SVG at build time.
add_executable(kestrum_render_icon ${PROJECT_SOURCE_DIR}/cmake/tools/render_icon.cpp)
target_link_libraries(kestrum_render_icon PRIVATE Qt6::Gui Qt6::Svg)
set(icon_svg ${PROJECT_SOURCE_DIR}/assets/icons/kestrum.svg)
set(icon_png ${PROJECT_BINARY_DIR}/assets/icons/256x256/kestrum.png)
add_custom_command(OUTPUT ${icon_png}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/assets/icons/256x256
  COMMAND kestrum_render_icon ${icon_svg} ${icon_png} 256
  DEPENDS kestrum_render_icon ${icon_svg}
  COMMENT "Rendering the 256 px application icon")
add_custom_target(kestrum_icons ALL DEPENDS ${icon_png})

set(KESTRUM_RELEASE_DATE 2026-12-14)
configure_file(${PROJECT_SOURCE_DIR}/assets/desktop/com.kestrum.kestrum.metainfo.xml
  ${PROJECT_BINARY_DIR}/assets/desktop/com.kestrum.kestrum.metainfo.xml @ONLY)

install(FILES ${icon_svg} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${icon_png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps)
install(FILES ${PROJECT_SOURCE_DIR}/assets/desktop/kestrum.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_BINARY_DIR}/assets/desktop/com.kestrum.kestrum.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
