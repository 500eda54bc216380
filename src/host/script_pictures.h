// The screen as PNG pictures for scripts (tandemo.save_png, tandemo.compare_png), written
// and read with Qt's image files as the screenshots are.
#pragma once

// Gives the scripts the picture writer and reader.
void ConnectScriptPictures();
