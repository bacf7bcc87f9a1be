// The undo command, the undo copies the commands store, and their packing
// while the program is idle.
#include "app/win/main_form.h"
#include "platform/sysutils.h"

namespace {
// About a megabyte each: a tick packs a few milliseconds' worth.
constexpr int kBandsPerTick = 4;
}  // namespace

void TForm1::Undo1Click(TObject*) { PopUndo(); }

void TForm1::PushUndo() {
  if (ImageEmpty()) return;
  backlist.Add(CurrentImage());
  // The copy that was newest until now is packed later, when nothing waits.
  try {
    PackTimer.SetEnabled(true);
  } catch (const Exception&) {
    // Without a timer the copies stay unpacked; memory pressure still releases the oldest.
  }
}

void TForm1::PopUndo() {
  if (backlist.Count() == 0) return;
  backlist.CopyTo(backlist.Count() - 1, CurrentImage());
  backlist.Delete(backlist.Count() - 1);
}

// A timer's message comes only when no other is waiting; a tick also stops
// as soon as one arrives.
void TForm1::PackTimerTimer(TObject*) {
  for (int band = 0; band < kBandsPerTick; ++band) {
    if (!backlist.PackStep()) {
      PackTimer.SetEnabled(false);
      return;
    }
    if (HIWORD(GetQueueStatus(QS_ALLINPUT & ~QS_TIMER)) != 0) return;
  }
}
