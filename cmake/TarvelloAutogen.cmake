# Ninja reruns moc and uic only when a file it already knows changes, so a header
# or form that a glob newly finds would not reach moc until a clean build. The
# step also reruns when a CMake list file changes: keep the source list of the
# target in one that is rewritten only when the list changes.
function(tarvello_track_sources target)
    get_target_property(sources ${target} SOURCES)
    list(TRANSFORM sources PREPEND "# ")
    string(REPLACE ";" "\n" text "${sources}")
    set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_sources.cmake")
    file(CONFIGURE OUTPUT "${list_file}" CONTENT "${text}\n")
    include("${list_file}")
endfunction()
