#pragma once
// The statistics windows' fixture: an administrator with the system data
// loaded and strict notices, with helpers for tree rows and stock movements.

#include "../support/fixture.h"
#include "statistics/salerankfrm.h"

class StatFixture : public ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        hooks.strictNotices = true;
        MainFrm->IsAdmin = true;
        MainFrm->LoadSysData();
    }
    void tree(const QString& table, const QString& id, const QString& par, int sonsum, const QString& name)
    {
        db().exec("insert into " + table + "(typeid, parid, sonsum, soncount, usercode, fullname) values(?,?,?,?,?,?)",
                  {id, par, sonsum, sonsum, id, name});
    }
    // A movement on bill 1, warehouse and employees 00001.
    void fact(const QString& date, const QString& type, const QString& p, const QString& b, double q, double total,
              double cost)
    {
        db().exec("insert into inout(billid, billdate, billtype, ptypeid, btypeid, etypeid, etypeid2, ktypeid, qty, "
                  "total, costtotal) values(1,?,?,?,?,'00001','00001','00001',?,?,?)",
                  {date, type, p, b, q, total, cost});
    }
    // The same at cost equal to the amount.
    void fact(const QString& date, const QString& type, const QString& p, const QString& b, double q, double total)
    {
        fact(date, type, p, b, q, total, total);
    }
};
