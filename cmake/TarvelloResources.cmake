# Builds the reader's resource files from what lies in the resource folders, so a
# new image, icon, page script or catalogue needs no change here.
#
#   :/images/...          images/*
#   :/icons/...           icons/*
#   :/autoload/epubjs/... autoload/epubjs/*.js plus the two page libraries from npm
#   :/translation/...     translation/*.ts compiled by lrelease

set(TARVELLO_NODE_MODULES "${CMAKE_SOURCE_DIR}/node_modules" CACHE PATH "npm packages (npm ci)")

function(_tarvello_write_qrc out prefix)
    set(text "<RCC>\n  <qresource prefix=\"${prefix}\">\n")
    foreach(pair IN LISTS ARGN)
        string(REPLACE "|" ";" parts "${pair}")
        list(GET parts 0 alias)
        list(GET parts 1 path)
        string(APPEND text "    <file alias=\"${alias}\">${path}</file>\n")
    endforeach()
    string(APPEND text "  </qresource>\n</RCC>\n")
    file(CONFIGURE OUTPUT "${out}" CONTENT "${text}" @ONLY)
endfunction()

function(_tarvello_folder_entries var dir)
    file(GLOB_RECURSE files CONFIGURE_DEPENDS RELATIVE "${CMAKE_SOURCE_DIR}/${dir}" "${CMAKE_SOURCE_DIR}/${dir}/*")
    set(entries "")
    foreach(f IN LISTS files)
        if(f MATCHES "(^|/)(README|\\.)|\\.(py|sh|md|ts)$")
            continue()
        endif()
        list(APPEND entries "${f}|${CMAKE_SOURCE_DIR}/${dir}/${f}")
    endforeach()
    set(${var} "${entries}" PARENT_SCOPE)
endfunction()

function(tarvello_add_resources target)
    set(gen "${CMAKE_BINARY_DIR}/resources")
    file(MAKE_DIRECTORY "${gen}")

    _tarvello_folder_entries(images images)
    _tarvello_folder_entries(icons icons)
    _tarvello_write_qrc("${gen}/images.qrc" "/images" ${images})
    _tarvello_write_qrc("${gen}/icons.qrc" "/icons" ${icons})

    # Page scripts: ours from the source tree, jQuery and Rangy from npm.
    set(jquery "${TARVELLO_NODE_MODULES}/jquery/jquery.js")
    set(rangy "${TARVELLO_NODE_MODULES}/rangy/lib/rangy-core.js")
    foreach(lib IN ITEMS "${jquery}" "${rangy}")
        if(NOT EXISTS "${lib}")
            message(FATAL_ERROR "${lib} is missing: run 'npm ci' in ${CMAKE_SOURCE_DIR} first")
        endif()
    endforeach()
    add_custom_command(OUTPUT "${gen}/01jquery.js" "${gen}/06rangy_core.js"
        COMMAND ${CMAKE_COMMAND} -E copy "${jquery}" "${gen}/01jquery.js"
        COMMAND ${CMAKE_COMMAND} -E copy "${rangy}" "${gen}/06rangy_core.js"
        DEPENDS "${jquery}" "${rangy}" VERBATIM)
    file(GLOB scripts CONFIGURE_DEPENDS RELATIVE "${CMAKE_SOURCE_DIR}/autoload/epubjs" "${CMAKE_SOURCE_DIR}/autoload/epubjs/*.js")
    set(script_entries "01jquery.js|${gen}/01jquery.js" "06rangy_core.js|${gen}/06rangy_core.js")
    foreach(s IN LISTS scripts)
        list(APPEND script_entries "${s}|${CMAKE_SOURCE_DIR}/autoload/epubjs/${s}")
    endforeach()
    _tarvello_write_qrc("${gen}/autoload.qrc" "/autoload/epubjs" ${script_entries})

    # Catalogues.
    file(GLOB ts_files CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/translation/*.ts")
    set(qm_entries "")
    set(qm_files "")
    if(ts_files)
        set_source_files_properties(${ts_files} PROPERTIES OUTPUT_LOCATION "${gen}")
        qt5_add_translation(qm_files ${ts_files})
        foreach(qm IN LISTS qm_files)
            get_filename_component(name "${qm}" NAME)
            list(APPEND qm_entries "${name}|${qm}")
        endforeach()
    endif()
    _tarvello_write_qrc("${gen}/translation.qrc" "/translation" ${qm_entries})

    set(CMAKE_AUTORCC OFF)
    qt5_add_resources(rcc_sources
        "${gen}/images.qrc" "${gen}/icons.qrc" "${gen}/autoload.qrc" "${gen}/translation.qrc")
    add_library(${target} OBJECT ${rcc_sources} ${qm_files})
    set_target_properties(${target} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
    target_link_libraries(${target} PRIVATE Qt5::Core)
endfunction()
