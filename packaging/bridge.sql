# Rows that wixl cannot write, applied after the package is built (see build-packages.sh).
# The policy component only with ALLOWEDSITES; true also while removing, or Wine's installer skips
# a component whose condition is false and leaves the value behind.
UPDATE `Component` SET `Condition` = 'ALLOWEDSITES OR REMOVE~="ALL"' WHERE `Component` = 'SitePolicy'
# Without the property (an upgrade, a repair, a reinstall) the value the installed package recorded
# is kept; AppSearch is 50 in both sequences.
INSERT INTO `CustomAction` (`Action`, `Type`, `Source`, `Target`) VALUES ('KeepAllowedSites', 51, 'ALLOWEDSITES', '[REMEMBEREDALLOWEDSITES]')
INSERT INTO `InstallUISequence` (`Action`, `Condition`, `Sequence`) VALUES ('KeepAllowedSites', 'NOT ALLOWEDSITES AND REMEMBEREDALLOWEDSITES', 51)
INSERT INTO `InstallExecuteSequence` (`Action`, `Condition`, `Sequence`) VALUES ('KeepAllowedSites', 'NOT ALLOWEDSITES AND REMEMBEREDALLOWEDSITES', 51)
# A public property given on the command line reaches the elevated install only when secure.
secure ALLOWEDSITES
