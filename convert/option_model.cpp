#include "convert/option_model.h"
