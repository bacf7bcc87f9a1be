// The view options.
#include "app/win/main_form.h"

void TForm1::Proportionalview1Click(TObject*) {
  Image1.SetProportional(Proportionalview1->Checked);
  ShowImageSize();
}

void TForm1::Stretch1Click(TObject*) {
  Image1.SetStretch(Stretch1->Checked);
  ShowImageSize();
}

void TForm1::Centreimage1Click(TObject*) {
  // Centring moves the rectangle without changing its size: the caption stays.
  Image1.SetCenter(Centreimage1->Checked);
}
