#include "fs/listing.h"
