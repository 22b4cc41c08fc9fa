#include "fabrictests/logical/LogicalLayerExerciser.h"

#include "fabrictests/logical/LogicalLayer.h"

ExerciserTestInfo LogicalLayerExerciserTest(const char* title, const char* shortName, TestSpeed speed, bool rsfec)
{
    ExerciserTestInfo info{title, shortName, &MakeLogicalLayer, {EX_DEV_UFP1}};
    info.speed = speed;
    info.rsfec = rsfec;
    return info;
}
