// Keyboard helpers of the screens.
#include "platform/pc.h"
#include "screens/screens_internal.h"

void discard_key() {
  if (key_read() == 0 && key_waiting()) key_read();
}
