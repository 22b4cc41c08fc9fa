/*
 * Gives each model its name and passes its event logging and fault checks on to its bench.
 */
#include "benchsim/BenchModel.h"

#include "benchsim/Bench.h"

BenchModel::BenchModel(Bench& bench, std::string name) : m_Bench(bench), m_Name(std::move(name)) {}

BenchModel::~BenchModel() = default;

EventLog& BenchModel::events() const
{
    return m_Bench.events();
}

bool BenchModel::faultOn(const FaultSwitch& fault) const
{
    return m_Bench.faults().isOn(fault);
}
