# One switch for the sanitizer builds: -DQUILLMOTH_SANITIZE=address,undefined or =thread.
set(QUILLMOTH_SANITIZE "" CACHE STRING "Comma-separated sanitizers to build with (address,undefined | thread)")

if(QUILLMOTH_SANITIZE)
    set(_flags -fsanitize=${QUILLMOTH_SANITIZE} -fno-omit-frame-pointer -g)
    if(QUILLMOTH_SANITIZE MATCHES "undefined")
        # JUCE's FLAC reader left-shifts negative samples, which C++20 defines and every
        # compiler does as expected; that one check is left out so the rest can abort.
        list(APPEND _flags -fno-sanitize-recover=undefined -fno-sanitize=shift-base)
    endif()
    add_compile_options(${_flags})
    add_link_options(-fsanitize=${QUILLMOTH_SANITIZE})
endif()
