#pragma once
// What the driver access library owns to find and open its controller: the
// abstract base, whose only operations are its destructor's.

class CDeviceControl
{
public:
    virtual ~CDeviceControl() = default;
};
