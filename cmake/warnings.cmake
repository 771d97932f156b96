# One warning policy for every target of the project.
add_library(tavelo_warnings INTERFACE)
target_compile_options(tavelo_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow=local)
# g++ 12 with optimisation takes Asio's coroutine frame allocator (aligned_alloc paired with
# its own operator delete) for a mismatched pair; the pairing is correct.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(tavelo_warnings INTERFACE -Wno-mismatched-new-delete)
endif()
if(CMAKE_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # In a unity file, types from one source's anonymous namespace sit beside another's members;
  # GCC warns about that mix although each type keeps its single use.
  target_compile_options(tavelo_warnings INTERFACE -Wno-subobject-linkage)
endif()
if(TAVELO_WERROR)
  target_compile_options(tavelo_warnings INTERFACE -Werror)
endif()
if(TAVELO_SANITIZE_THREAD)
  # GCC warns that it cannot model atomic_thread_fence; Asio's uses are benign here. With the
  # instrumentation at -O1 it also takes the moved-from results of Asio's parallel groups for
  # uninitialised, which the normal build does not.
  # Line tables are enough for the reports' stacks.
  add_compile_options(-fsanitize=thread -g1 -O1 -Wno-tsan -Wno-maybe-uninitialized)
  add_link_options(-fsanitize=thread)
endif()
if(TAVELO_SANITIZE_ADDRESS)
  # An undefined behaviour stops the run like a memory fault does. Line tables are enough for
  # the reports' stacks, and build far faster than full debug information.
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer -g1)
  add_link_options(-fsanitize=address,undefined)
endif()
