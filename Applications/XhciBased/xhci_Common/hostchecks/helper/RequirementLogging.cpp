#include "hostchecks/helper/XhciHelper.h"

void CXhciHelper::LogAssertUsb2Ch9(TEST_STATUS status, EUsb2_Chapter9_Assertions index) const
{
    DoLogAssert(status, index, USB2_CH9_ASSERTION_NUMBERS, USB2_CH9_ASSERTION_STRINGS);
}

void CXhciHelper::LogAssertUsb2Ch9(EUsb2_Chapter9_Assertions index) const { LogAssertUsb2Ch9(TEST_STATUS_FAIL, index); }

void CXhciHelper::LogAssertUsb2Hub(TEST_STATUS status, EUsb2_Hub_Assertions index) const
{
    DoLogAssert(status, index, USB2_HUB_ASSERTION_NUMBERS, USB2_HUB_ASSERTION_STRINGS);
}

void CXhciHelper::LogAssertUsb2Hub(EUsb2_Hub_Assertions index) const { LogAssertUsb2Hub(TEST_STATUS_FAIL, index); }

void CXhciHelper::LogAssertUsb3Ch9(TEST_STATUS status, EUsb3_Chapter9_Assertions index) const
{
    DoLogAssert(status, index, USB3_CH9_ASSERTION_NUMBERS, USB3_CH9_ASSERTION_STRINGS);
}

void CXhciHelper::LogAssertUsb3Ch9(EUsb3_Chapter9_Assertions index) const { LogAssertUsb3Ch9(TEST_STATUS_FAIL, index); }

void CXhciHelper::LogAssertUsb3Hub(TEST_STATUS status, EUsb3_Hub_Assertions index) const
{
    DoLogAssert(status, index, USB3_HUB_ASSERTION_NUMBERS, USB3_HUB_ASSERTION_STRINGS);
}

void CXhciHelper::LogAssertUsb3Hub(EUsb3_Hub_Assertions index) const { LogAssertUsb3Hub(TEST_STATUS_FAIL, index); }
