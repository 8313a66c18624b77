#include "fs/rename_files.h"
