#pragma once
// Lets the run thread be started from inside the event loop.
#include <QObject>

class TestSuiteCaller : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

signals:
    void MakeCall();
};
