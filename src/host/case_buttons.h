// Where the hardware buttons are on the case picture.
#pragma once

enum DeviceButton { ButtonPower = 0, ButtonUp = 1, ButtonDown = 2, ButtonApp1 = 3 };

// Case buttons are pressed only inside this band of case-picture rows.
constexpr int ButtonBandTop = 276, ButtonBandBottom = 318;  // bottom exclusive

// The device button (ButtonEvent index) at case-picture coordinates, or -1 where there is
// none (outside the band, between buttons, on the scroll button's middle).
int CaseButtonAt(int xc, int yc);
