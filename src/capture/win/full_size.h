// The commands that map view positions onto image pixels one to one refuse a
// reduced view.
#pragma once

class TForm1;

// True when the current image is shown at full size; otherwise tells the user
// "Image not fullsize" and gives false.
bool ShownAtFullSize(TForm1& form);
