# What `cmake --install` puts under the prefix: the three programs and the stand-in server in bin/,
# the station's copy and upload programs in libexec/colvara/, and tabelle.mdb in share/vestrum/ and
# share/colvara/. A program copies what its new program folder lacks from there at its first start.
#
#     cmake --install build/release --prefix ~/.local
include(GNUInstallDirs)
install(TARGETS vestrum colvara pelandra standin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS RAPIFileCopy loadfoto RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/colvara)
install(FILES ${TABELLE_MDB} DESTINATION ${CMAKE_INSTALL_DATADIR}/vestrum)
install(FILES ${TABELLE_MDB} DESTINATION ${CMAKE_INSTALL_DATADIR}/colvara)

# In the build tree the station finds the same files beside its executable, as Vestrum finds its
# tabelle.mdb.
add_custom_target(colvara_files ALL
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${TABELLE_MDB} $<TARGET_FILE:RAPIFileCopy> $<TARGET_FILE:loadfoto>
          $<TARGET_FILE_DIR:colvara>
  VERBATIM)
add_dependencies(colvara_files colvara tabelle_mdb RAPIFileCopy loadfoto)
