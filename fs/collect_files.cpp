#include "fs/collect_files.h"
