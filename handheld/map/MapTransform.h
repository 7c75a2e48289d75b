#pragma once
// The view's transform between map units and client-area pixels: the centre of the view at the
// middle of the client area, `scale` pixels per map unit, map y upwards and screen y downwards.
// Pixel positions are made from the doubles by RoundPixel or TruncPixel.

struct MapTransform {
    double centreX = 0, centreY = 0;
    double scale = 1;
    int width = 0, height = 0;

    void MapToScreen(double& x, double& y) const;
    void ScreenToMap(double& x, double& y) const;

    // Rounded (add 0.5, truncate toward zero) or truncated, each kept inside a range where the
    // conversion is defined; NaN gives 0.
    static int RoundPixel(double v);
    static int TruncPixel(double v);
};
