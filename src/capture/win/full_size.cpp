#include "capture/win/full_size.h"

#include "app/win/main_form.h"
#include "platform/display_rect.h"
#include "platform/win/application.h"

bool ShownAtFullSize(TForm1& form) {
  if (!IsNotFullSize(form.Image1.DisplayRect(), form.CurrentImage())) return true;
  Application.ShowBox("Image not fullsize", MB_OK);
  return false;
}
