# The Debian package (scripts/package.sh): both programs and what the desktop
# needs of them, installed under /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tamarack)
set(CPACK_PACKAGE_VENDOR "Fernwood Software")
set(CPACK_PACKAGE_CONTACT "Fernwood Software <tamarack@fernwood.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "ZIP extractor: a German desktop program and a console program")
set(CPACK_PACKAGE_DESCRIPTION
  "Tamarack extracts ZIP archives, Zip64 archives and split and spanned sets,
encrypted ones too (traditional and AES), with every entry checked against
its CRC-32. The desktop program tamarack (German, Qt 6) extracts all or
chosen files into a folder; tamarack-cli lists, tests, prints and extracts
from scripts.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# The dependencies are the packages of the libraries the programs link
# against, as dpkg-shlibdeps finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libcrypto is loaded when an AES entry needs it, not linked: its package
# goes into Depends by hand, found the way dpkg-shlibdeps finds the others.
get_filename_component(crypto_library "${OPENSSL_CRYPTO_LIBRARY}" REALPATH)
execute_process(COMMAND dpkg -S "${crypto_library}" OUTPUT_VARIABLE crypto_owner
                OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE crypto_owner_result ERROR_QUIET)
if(crypto_owner_result EQUAL 0)
  string(REGEX REPLACE "[:,].*" "" crypto_package "${crypto_owner}")
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${crypto_package}")
else()
  message(WARNING "No package owns ${crypto_library}: the Debian package will not depend on it")
endif()
# Loaded at run time, not linked: Qt's German button and dialog texts, the
# native Wayland platform, and the opener of the help page and web links.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, qt6-wayland, xdg-utils")
include(CPack)
