// Placeholder until this window is built.
#include "spell/spell_command.h"
