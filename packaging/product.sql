# Rows that wixl cannot write, applied to every package after it is built (see build-packages.sh).
# The install folder in Add/Remove Programs, known once the folders are costed (CostFinalize is 1000).
INSERT INTO `CustomAction` (`Action`, `Type`, `Source`, `Target`) VALUES ('SetInstallLocation', 51, 'ARPINSTALLLOCATION', '[INSTALLDIR]')
INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) VALUES ('SetInstallLocation', 1001)
# CLASSESSHARED is set where a 32-bit program sees the 64-bit view's class keys (the default value
# of exefile), as on Windows; the generated registration's ProgID components depend on it. wixl
# cannot search a default value.
INSERT INTO `RegLocator` (`Signature_`, `Root`, `Key`, `Type`) VALUES ('ClassesShared', 2, 'Software\Classes\exefile', 2)
INSERT INTO `AppSearch` (`Property`, `Signature_`) VALUES ('CLASSESSHARED', 'ClassesShared')
