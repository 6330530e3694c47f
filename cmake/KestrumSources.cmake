# kestrum_glob_sources(<var> <target>): every .cpp and .h below the current source folder.
# With Ninja, AUTOMOC re-runs only when a file it already knew changes, so a newly
# added header with Q_OBJECT would never get its moc. When the list of files
# changes, the autogen stamp is removed so that AUTOMOC scans everything again.
function(kestrum_glob_sources var target)
  file(GLOB_RECURSE found CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  list(SORT found)
  set(${var} ${found} PARENT_SCOPE)
  string(REPLACE ";" "\n" listing "${found}")
  set(listing_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_sources.txt)
  set(old "")
  if(EXISTS ${listing_file})
    file(READ ${listing_file} old)
  endif()
  if(NOT old STREQUAL listing)
    file(WRITE ${listing_file} "${listing}")
    file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)
  endif()
endfunction()
