# One switch for the sanitizer builds: -DQUILLMOTH_SANITIZE=address,undefined or =thread.
set(QUILLMOTH_SANITIZE "" CACHE STRING "Comma-separated sanitizers to build with (address,undefined | thread)")

if(QUILLMOTH_SANITIZE)
    set(_flags -fsanitize=${QUILLMOTH_SANITIZE} -fno-omit-frame-pointer -g)
    if(QUILLMOTH_SANITIZE MATCHES "undefined")
        list(APPEND _flags -fno-sanitize-recover=undefined)
    endif()
    add_compile_options(${_flags})
    add_link_options(-fsanitize=${QUILLMOTH_SANITIZE})
endif()
