# What `cmake --install` puts under the prefix, and the Debian packages and source tarball that
# CPack makes of it (tools/package.sh runs both): parvex (the programs and the libraries) and
# python3-parvex (the Python module), one install component each.
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME parvex)

# The shared library: the same objects as the static one and the C++ interface
# (bindings/cpp); it exports the public members of the facade and the C++ interface alone
# (libparvex.map, whose list packaging/debian/parvex.symbols repeats), and the version
# script keeps the standard library's template code of the library inside it too. Its SONAME
# follows its interface, not the package's version.
set(PARVEX_SOVERSION 3)
add_library(parvexshared SHARED ${PARVEX_PDF_OBJECTS} $<TARGET_OBJECTS:parvexcpp>)
set_target_properties(parvexshared PROPERTIES OUTPUT_NAME parvex EXPORT_NAME parvex
  VERSION ${PARVEX_SOVERSION}.0.0 SOVERSION ${PARVEX_SOVERSION}
  LINK_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/libparvex.map)
target_include_directories(parvexshared INTERFACE
  $<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}/bindings/cpp/include> $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
target_link_libraries(parvexshared PRIVATE parvexops parvexcli ZLIB::ZLIB OpenSSL::Crypto PkgConfig::LIBIDN PkgConfig::PUGIXML)
target_link_options(parvexshared PRIVATE -Wl,--no-undefined -Wl,--as-needed -Wl,--exclude-libs,ALL
  -Wl,--version-script=${CMAKE_CURRENT_LIST_DIR}/libparvex.map)

set(PARVEX_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Parvex)
set(PARVEX_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/parvex)
set(PARVEX_GEN ${CMAKE_BINARY_DIR}/packaging)

# Programs, libraries, the public headers (<parvex/uNorvex.h>, <parvex/parvex.hpp>).
install(TARGETS parvex-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET parvex)  # the window (PARVEX_APP)
  install(TARGETS parvex RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(TARGETS parvexshared EXPORT ParvexTargets LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(TARGETS parvexpdf EXPORT ParvexStaticTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
# The C interface: libparvex-c.so and <parvex/parvex.h>.
install(TARGETS parvexc LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${CMAKE_SOURCE_DIR}/bindings/c/include/parvex/parvex.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/parvex)
# The archive goes without its debugging information (a tenth of the size).
if(CMAKE_STRIP)
  install(CODE "execute_process(COMMAND ${CMAKE_STRIP} --strip-debug --remove-section=.comment
    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/$<TARGET_FILE_NAME:parvexpdf>\")")
endif()
install(FILES ${CMAKE_SOURCE_DIR}/pdf/facade/uNorvex.h ${CMAKE_SOURCE_DIR}/bindings/cpp/include/parvex/parvex.hpp
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/parvex)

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

# The Python module, for the interpreter it was built for, with its type stub.
set(PARVEX_PYTHON_DIR lib/python3/dist-packages CACHE STRING "Where the Python module is installed, under the prefix")
set(PARVEX_COMPONENTS parvex)
if(TARGET parvex_python)
  list(APPEND PARVEX_COMPONENTS python)
  # The package directory parvex/: the compiled part, __init__.py, dask.py and the type stub.
  install(TARGETS parvex_python LIBRARY DESTINATION ${PARVEX_PYTHON_DIR}/parvex COMPONENT python)
  install(FILES ${CMAKE_SOURCE_DIR}/bindings/python/parvex/__init__.py ${CMAKE_SOURCE_DIR}/bindings/python/parvex/dask.py
    DESTINATION ${PARVEX_PYTHON_DIR}/parvex COMPONENT python)
  install(FILES ${CMAKE_SOURCE_DIR}/bindings/python/parvex.pyi DESTINATION ${PARVEX_PYTHON_DIR}/parvex
    RENAME __init__.pyi COMPONENT python)
  install(FILES ${PARVEX_GEN}/changelog.gz ${CMAKE_CURRENT_LIST_DIR}/copyright
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/python3-parvex COMPONENT python)
endif()

# The Debian packages: parvex_<version>_<arch>.deb and python3-parvex_<version>_<arch>.deb,
# their Depends worked out by dpkg-shlibdeps.
set(CPACK_PACKAGE_NAME parvex)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${PARVEX_COMPONENTS})
set(CPACK_DEBIAN_PARVEX_PACKAGE_NAME parvex)
set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-parvex)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
# parvex.dask runs jobs on a Dask cluster when Dask is installed.
set(CPACK_DEBIAN_PYTHON_PACKAGE_SUGGESTS python3-distributed)
# Its prerm takes away the bytecode Python writes beside the modules.
set(PARVEX_PYTHON_PACKAGE_PATH ${CMAKE_INSTALL_PREFIX}/${PARVEX_PYTHON_DIR}/parvex)
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/python3-parvex.prerm.in ${PARVEX_GEN}/python/prerm @ONLY)
set(CPACK_DEBIAN_PYTHON_PACKAGE_CONTROL_EXTRA ${PARVEX_GEN}/python/prerm)
# The module is made for one version of the interpreter (its file name says which).
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
  "python3 (>= ${PARVEX_PYTHON_VERSION}), python3 (<< ${PARVEX_PYTHON_VERSION}.999)")
set(CPACK_COMPONENT_PYTHON_DESCRIPTION [=[
The Python module parvex: a PDF file's facts (the keys of parvex-cli info
--json), encrypted and decrypted copies (AES-256, AES-128 or RC4), a change
of protection, password checks and information fields, on paths or bytes in
memory. Failures raise parvex.Error and its subclasses; calls release the GIL.]=])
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
(parvex-cli), the C++ library behind both (libparvex, shared and static:
the facade and the C++ interface) with its headers, pkg-config file and
CMake package, and the C interface (libparvex-c).]=])
# A package of components takes its extended description from its component (the synopsis is
# the summary).
set(CPACK_DEBIAN_PARVEX_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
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
# The symbols the library exports, which the shared_exports test holds it to.
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/parvex.symbols ${PARVEX_GEN}/symbols COPYONLY)
set(CPACK_DEBIAN_PARVEX_PACKAGE_CONTROL_EXTRA ${PARVEX_GEN}/shlibs ${PARVEX_GEN}/symbols
  ${CMAKE_CURRENT_LIST_DIR}/debian/triggers)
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
