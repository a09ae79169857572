# Warnings and code-generation flags shared by our own targets (never by third-party code).

set(CONF_READER_SANITIZE_FLAGS
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
if(CONF_READER_SANITIZE)
  add_compile_options(${CONF_READER_SANITIZE_FLAGS})
  add_link_options(${CONF_READER_SANITIZE_FLAGS})
endif()

# Every target of ours compiles with these, as errors.
function(conf_reader_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Werror -Wconversion -Wsign-conversion -Wshadow -Wcast-qual
    -Wformat=2 -Wundef -Wnull-dereference -Wdouble-promotion -Wmissing-declarations
    $<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor -Woverloaded-virtual>
    # Vectors pass between a vector unit's helpers and the block scan, which has no target of its
    # own, only where all of it is inlined into the unit's entry: no vector crosses a call, so
    # GCC's note on the calling convention of vectors never applies to our code.
    $<$<COMPILE_LANG_AND_ID:CXX,GNU>:-Wno-psabi>
    $<$<COMPILE_LANGUAGE:C>:-Wstrict-prototypes -Wmissing-prototypes>)
endfunction()

# The code of a library with a plain C interface, compiled into it or into objects it links: no
# exceptions, no RTTI, nothing visible outside the library unless marked so.
function(conf_reader_c_code target)
  conf_reader_warnings(${target})
  target_compile_options(${target} PRIVATE -fno-exceptions -fno-rtti -fvisibility=hidden
                                           -fvisibility-inlines-hidden)
endfunction()

# A shared library with a plain C interface: its code as above, nothing exported but what its
# version script names, and no C++ runtime library among its needs.
function(conf_reader_c_library target version_script)
  conf_reader_c_code(${target})
  target_link_options(${target} PRIVATE
    "LINKER:--version-script=${version_script}" "LINKER:--as-needed" "LINKER:-z,noexecstack"
    "LINKER:-z,relro" "LINKER:-z,now" $<$<NOT:$<BOOL:${CONF_READER_SANITIZE}>>:LINKER:-z,defs>)
  set_target_properties(${target} PROPERTIES
    LINKER_LANGUAGE C  # the C driver links no C++ runtime
    LINK_DEPENDS "${version_script}")
endfunction()

# The code that checks ours (tests, their support, examples, benchmarks, fuzz targets and
# GoogleTest), from the folder this is called in down: debug information of line tables only,
# enough for every backtrace, sanitizer report and valgrind stack, which compiles in about a third
# less time than full information. The library and the tool keep what the build type gives them.
function(conf_reader_checking_code)
  add_compile_options(-g1)
endfunction()
