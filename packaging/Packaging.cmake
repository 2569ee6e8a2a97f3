# What `cmake --install` puts under the prefix, and the Debian package and source tarball that
# CPack makes of it (tools/package.sh runs both).

# The shared library: the same objects as the static one; only the facade is exported, and the
# version script keeps the standard library's template code of the library inside it too.
add_library(parvexshared SHARED ${PARVEX_PDF_OBJECTS})
set_target_properties(parvexshared PROPERTIES OUTPUT_NAME parvex EXPORT_NAME parvex
  VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR}
  LINK_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/libparvex.map)
target_include_directories(parvexshared INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
target_link_libraries(parvexshared PRIVATE ZLIB::ZLIB OpenSSL::Crypto PkgConfig::LIBIDN PkgConfig::PUGIXML)
target_link_options(parvexshared PRIVATE -Wl,--no-undefined -Wl,--as-needed
  -Wl,--version-script=${CMAKE_CURRENT_LIST_DIR}/libparvex.map)

set(PARVEX_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Parvex)
set(PARVEX_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/parvex)
set(PARVEX_GEN ${CMAKE_BINARY_DIR}/packaging)

# Programs, libraries, the one public header (#include <parvex/uNorvex.h>).
install(TARGETS parvex-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET parvex)  # the window (PARVEX_APP)
  install(TARGETS parvex RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(TARGETS parvexshared EXPORT ParvexTargets LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(TARGETS parvexpdf EXPORT ParvexStaticTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
# The archive goes without its debugging information (a tenth of the size).
if(CMAKE_STRIP)
  install(CODE "execute_process(COMMAND ${CMAKE_STRIP} --strip-debug --remove-section=.comment
    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/$<TARGET_FILE_NAME:parvexpdf>\")")
endif()
install(FILES ${CMAKE_SOURCE_DIR}/pdf/facade/uNorvex.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/parvex)

# find_package(Parvex) and pkg-config.
include(CMakePackageConfigHelpers)
install(EXPORT ParvexTargets NAMESPACE Parvex:: DESTINATION ${PARVEX_CMAKE_DIR})
install(EXPORT ParvexStaticTargets NAMESPACE Parvex:: DESTINATION ${PARVEX_CMAKE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/ParvexConfig.cmake.in ${PARVEX_GEN}/ParvexConfig.cmake
  INSTALL_DESTINATION ${PARVEX_CMAKE_DIR})
write_basic_package_version_file(${PARVEX_GEN}/ParvexConfigVersion.cmake COMPATIBILITY SameMajorVersion)
configure_file(${CMAKE_CURRENT_LIST_DIR}/parvex.pc.in ${PARVEX_GEN}/parvex.pc @ONLY)
install(FILES ${PARVEX_GEN}/ParvexConfig.cmake ${PARVEX_GEN}/ParvexConfigVersion.cmake DESTINATION ${PARVEX_CMAKE_DIR})
install(FILES ${PARVEX_GEN}/parvex.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The desktop: menu entry with the PDF association, icons.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/parvex.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/icons/parvex.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 16 22 24 32 48 64 128 256)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/icons/${size}x${size}/parvex.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
# The manual pages and the tool's bash completion are made by the programs from the tables their
# --help comes from (cli/Help.cpp, app/CommandLine.cpp), so they name the options they take.
# Manual pages and the changelog are installed compressed, as Debian wants them.
set(PARVEX_PROGRAMS parvex-cli)
if(TARGET parvex)
  list(APPEND PARVEX_PROGRAMS parvex)
endif()
set(PARVEX_COMPRESSED)
foreach(program ${PARVEX_PROGRAMS})
  add_custom_command(OUTPUT ${PARVEX_GEN}/${program}.1
    COMMAND ${program} --generate man > ${PARVEX_GEN}/${program}.1
    DEPENDS ${program} VERBATIM)
  add_custom_command(OUTPUT ${PARVEX_GEN}/${program}.1.gz
    COMMAND gzip -9nc ${PARVEX_GEN}/${program}.1 > ${PARVEX_GEN}/${program}.1.gz
    DEPENDS ${PARVEX_GEN}/${program}.1 VERBATIM)
  list(APPEND PARVEX_COMPRESSED ${PARVEX_GEN}/${program}.1.gz)
  install(FILES ${PARVEX_GEN}/${program}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
add_custom_command(OUTPUT ${PARVEX_GEN}/changelog.gz
  COMMAND gzip -9nc ${CMAKE_CURRENT_LIST_DIR}/changelog > ${PARVEX_GEN}/changelog.gz
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/changelog VERBATIM)
add_custom_command(OUTPUT ${PARVEX_GEN}/parvex-cli.bash-completion
  COMMAND parvex-cli --generate bash-completion > ${PARVEX_GEN}/parvex-cli.bash-completion
  DEPENDS parvex-cli VERBATIM)
add_custom_target(parvex-generated ALL
  DEPENDS ${PARVEX_COMPRESSED} ${PARVEX_GEN}/changelog.gz ${PARVEX_GEN}/parvex-cli.bash-completion)
install(FILES ${PARVEX_GEN}/parvex-cli.bash-completion
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME parvex-cli)
install(FILES ${PARVEX_GEN}/changelog.gz ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_CURRENT_LIST_DIR}/copyright
  DESTINATION ${PARVEX_DOC_DIR})
install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/lintian-overrides
  DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME parvex)

# The Debian package: parvex_<version>_<arch>.deb, its Depends worked out by dpkg-shlibdeps.
set(CPACK_PACKAGE_NAME parvex)
set(CPACK_PACKAGE_VENDOR "The Parvex developers")
set(CPACK_PACKAGE_CONTACT "Parvex developers <parvex@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "protect and unprotect PDF files")
set(CPACK_PACKAGE_DESCRIPTION [=[
Parvex shows a PDF file's facts (size, pages, page size, dates, encryption,
permissions and information fields), writes an encrypted copy (AES-256,
AES-128 or RC4) under a user and an owner password with chosen permissions,
writes a decrypted copy given either password, checks a password, and edits
the information fields.
Copies keep every object of the source unchanged but for what must change.
.
This package holds the Qt window (parvex), the command-line tool
(parvex-cli), and the C++ library behind both (libparvex, shared and
static) with its header, pkg-config file and CMake package.]=])
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Our own shlibs file, and the ldconfig trigger that dpkg wants for a shared library. (CPack
# also writes postinst and postrm scripts that call ldconfig, which is redundant but harmless;
# lintian warns of them.)
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/shlibs.in ${PARVEX_GEN}/shlibs @ONLY)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PARVEX_GEN}/shlibs ${CMAKE_CURRENT_LIST_DIR}/debian/triggers)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Building against the static archive needs the development files of its dependencies.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "pkg-config, cmake, zlib1g-dev, libssl-dev, libidn-dev, libpugixml-dev")

# The source tarball: parvex-<version>.tar.gz of the source tree without builds and caches.
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_PACKAGE_FILE_NAME parvex-${PROJECT_VERSION})
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/\\\\.git$" "/build[^/]*/" "/out/" "__pycache__/" "\\\\.swp$")
# The package installs under the configured prefix (parvex.pc names it); the source tarball
# keeps the tree's own paths.
configure_file(${CMAKE_CURRENT_LIST_DIR}/CPackProject.cmake.in ${PARVEX_GEN}/CPackProject.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${PARVEX_GEN}/CPackProject.cmake)
include(CPack)
