# Writes the installation ini beside the program: the project selection
# starts in the demonstration project until the user picks a folder of their
# own (which goes into the user ini).
file(WRITE "${INI}" "[Directories]\r\nDatabaseDir=${DEMO}\r\n")
