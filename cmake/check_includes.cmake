# Fails when a file of src/ includes a library header outside the places that may include it.
# These headers sit in the compiler's default folders, so include views cannot keep them out.
#   cmake -DSOURCE_DIR=<src> -DSTAMP=<file written on success> -P check_includes.cmake

# Triples: the included names (a regular expression), the files below src/ that may include them
# (a regular expression), and those files in words.
set(rules
    "^imgui_internal\\.h$"                          "^theme/(widgets|context_state)\\.cpp$" "theme/widgets.cpp and theme/context_state.cpp"
    "^X11/|^SDL_syswm\\.h$"                                  "^platform/"                  "platform/"
    "^(gtk|gdk|gio|glib|dbus)/|^glib\\.h$|^glib-object\\.h$" "^platform/"                  "platform/"
    "^lib(avformat|avcodec|avutil|swresample)/"             "^platform/"                  "platform/"
    "^curl/"                                                "^platform/"                  "platform/"
    "^fontconfig/|^ft2build\\.h$"                           "^platform/"                  "platform/"
    "^SDL"                                                  "^platform/|^shell/"          "platform/ and shell/"
    "^(whisper|ggml)"                                       "^engine/"                    "engine/"
    "^sqlite3\\.h$"                                         "^library/"                   "library/"
    "^(windows|winhttp|shobjidl|shlobj|shellapi|objbase|combaseapi|propvarutil|mf[a-z]*)\\.h$"
                                                            "^platform/"                  "platform/")

file(GLOB_RECURSE files RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.cpp")
set(wrong)
foreach(file IN LISTS files)
    file(STRINGS "${SOURCE_DIR}/${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    foreach(line IN LISTS lines)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]*)[>\"].*$" "\\1" name "${line}")
        set(i 0)
        list(LENGTH rules count)
        while(i LESS count)
            list(GET rules ${i} header)
            math(EXPR j "${i} + 1")
            list(GET rules ${j} allowed)
            math(EXPR k "${i} + 2")
            list(GET rules ${k} words)
            if(name MATCHES "${header}" AND NOT file MATCHES "${allowed}")
                list(APPEND wrong "src/${file} includes ${name}, which only ${words} may include")
            endif()
            math(EXPR i "${i} + 3")
        endwhile()
    endforeach()
endforeach()

if(wrong)
    list(JOIN wrong "\n  " text)
    message(FATAL_ERROR "Library headers in the wrong place:\n  ${text}")
endif()
file(TOUCH "${STAMP}")
