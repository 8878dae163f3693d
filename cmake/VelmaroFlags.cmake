# One interface target carries the compiler settings every Velmaro target shares.
add_library(velmaro_flags INTERFACE)
target_compile_features(velmaro_flags INTERFACE cxx_std_20)
target_compile_options(velmaro_flags INTERFACE -Wall -Wextra -Wno-unused-parameter)
if(VELMARO_WERROR)
  target_compile_options(velmaro_flags INTERFACE -Werror)
endif()
target_compile_definitions(velmaro_flags INTERFACE
  QT_NO_CAST_FROM_ASCII
  QT_NO_CAST_TO_ASCII
  QT_NO_CAST_FROM_BYTEARRAY
  QT_NO_URL_CAST_FROM_STRING
  QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
  QT_NO_FOREACH
  QT_DISABLE_DEPRECATED_UP_TO=0x060000)

if(VELMARO_SANITIZE)
  string(REPLACE ";" "," _san "${VELMARO_SANITIZE}")
  add_compile_options(-fsanitize=${_san} -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=${_san})
endif()

if(VELMARO_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
