# The commit the build is configured from, for the diagnostics export: gen/source_revision.h defines
# QUILLMARSH_SOURCE_REVISION (twelve hexadecimal digits: the export's scrubbing takes longer runs of them for keys),
# "unknown" only outside a git checkout. A commit or checkout configures again, so the
# text follows the sources.
function(quillmarsh_source_revision target)
    set(revision unknown)
    find_package(Git QUIET)
    if(GIT_FOUND)
        execute_process(COMMAND ${GIT_EXECUTABLE} -C ${PROJECT_SOURCE_DIR} rev-parse --short=12 HEAD
                        OUTPUT_VARIABLE head RESULT_VARIABLE failed OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
        if(NOT failed AND head MATCHES "^[0-9a-f]+$")
            set(revision ${head})
            execute_process(COMMAND ${GIT_EXECUTABLE} -C ${PROJECT_SOURCE_DIR} symbolic-ref -q HEAD
                            OUTPUT_VARIABLE branch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
            foreach(name HEAD ${branch})
                execute_process(COMMAND ${GIT_EXECUTABLE} -C ${PROJECT_SOURCE_DIR} rev-parse --path-format=absolute
                                        --git-path ${name}
                                OUTPUT_VARIABLE file OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
                if(file AND EXISTS ${file})
                    set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
                endif()
            endforeach()
        endif()
    endif()
    set(folder ${CMAKE_CURRENT_BINARY_DIR}/revision)
    file(CONFIGURE OUTPUT ${folder}/gen/source_revision.h
         CONTENT "#pragma once\n#define QUILLMARSH_SOURCE_REVISION \"${revision}\"\n" @ONLY)
    target_include_directories(${target} PRIVATE ${folder})
endfunction()
