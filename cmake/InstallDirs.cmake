# Where `cmake --install` and the packages put each file. On Linux the usual GNU folders, with the
# effect module and its property file in a folder of their own under lib/ (not the multiarch
# folder: the program finds it relative to itself). The Windows archive holds everything side by
# side in one folder, as the renderer expects there. OpenFX hosts look for bundles in
# /usr/OFX/Plugins on Linux; in the archive the bundle sits beside the other files, to be copied
# into the OFX folder.
include(GNUInstallDirs)
if(WIN32)
  set(SPUMORA_INSTALL_BINDIR .)
  set(SPUMORA_INSTALL_MODULEDIR .)
  set(SPUMORA_INSTALL_DOCDIR .)
  set(SPUMORA_INSTALL_OFXDIR .)
else()
  set(SPUMORA_INSTALL_BINDIR ${CMAKE_INSTALL_BINDIR})
  set(SPUMORA_INSTALL_MODULEDIR lib/spumora CACHE STRING
      "Folder under the prefix for the effect module and its property file")
  set(SPUMORA_INSTALL_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/spumora)
  set(SPUMORA_INSTALL_OFXDIR OFX/Plugins CACHE STRING
      "Folder under the prefix for the OpenFX bundle (the Debian package's prefix /usr gives /usr/OFX/Plugins)")
  # The renderer looks here, relative to its own folder, when no module is beside it.
  file(RELATIVE_PATH SPUMORA_MODULEDIR_FROM_BINDIR /prefix/${SPUMORA_INSTALL_BINDIR}
       /prefix/${SPUMORA_INSTALL_MODULEDIR})
endif()
