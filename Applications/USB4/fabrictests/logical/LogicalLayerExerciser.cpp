#include "fabrictests/logical/LogicalLayerExerciser.h"

#include "fabrictests/logical/LogicalLayer.h"

ExerciserTestInfo LogicalLayerExerciserTest(const char* title, const char* shortName, TestSpeed speed)
{
    ExerciserTestInfo info{title, shortName, &MakeLogicalLayer, {EX_DEV_UFP1}};
    info.speed = speed;
    return info;
}
