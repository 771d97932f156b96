# One warning policy for every target of the project.
add_library(tavelo_warnings INTERFACE)
target_compile_options(tavelo_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow=local)
if(TAVELO_WERROR)
  target_compile_options(tavelo_warnings INTERFACE -Werror)
endif()
if(TAVELO_SANITIZE_THREAD)
  # GCC warns that it cannot model atomic_thread_fence; Asio's uses are benign here.
  add_compile_options(-fsanitize=thread -g -O1 -Wno-tsan)
  add_link_options(-fsanitize=thread)
endif()
