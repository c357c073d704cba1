#include "dialogue.h"

#include <optional>
#include <string_view>

#include "console.h"

void print_results(Console& con, double alpha1, double alpha2, double m1, double m2,
                   const Reduction& r) {
  con.print("m1 = ", m1, ", alpha1 = ", alpha1, " degrees, alpha1 = ", r.alpha1rad, " radians\n");
  con.print("m2 = ", m2, ", alpha2 = ", alpha2, " degrees, alpha2 = ", r.alpha2rad, " radians\n");
  con.print("\ncos(alpha1) = ", r.cos1, ", sec(alpha1)= ", r.sec1, " .\n");
  con.print("cos(alpha2) = ", r.cos2, ", sec(alpha2)= ", r.sec2, " .\n");
  con.print("\nB.C. = ", r.bc, ", m0 = ", r.m0, ", m_bol = ", r.mbol, ".\n");
  con.print("REF: Sup.Notes,1st edition,TORVANEL,pp.385-386.\n");
  con.print("\nEnter 1 to continue or 0 to exit:");
}

void dialogue(Console& con) {
  for (;;) {
    con.print(kBanner);
    double alpha1, alpha2, m1, m2;
    const struct {
      std::string_view question;
      double* answer;
    } questions[] = {
        {"Enter alpha1, the zenith angle for m1 in floating-point: ", &alpha1},
        {"Enter alpha2, the zenith angle for m2 in floating-point: ", &alpha2},
        {"Enter m1, the visual magnitude at alpha1 in floating-point: ", &m1},
        {"Enter m2, the visual magnitude at alpha2 in floating-point: ", &m2},
    };
    for (const auto& q : questions) {
      con.print(q.question);
      const std::optional<double> d = con.read_number();
      if (!d) {
        con.print("\n");  // the shell's prompt then starts on a line of its own
        return;
      }
      *q.answer = *d;
    }
    con.print("\n");
    print_results(con, alpha1, alpha2, m1, m2, reduce(alpha1, alpha2, m1, m2));
    const Answer more = con.read_answer();
    con.print("\n");
    // Text that is not an integer is not taken: it leaves the answer at 1 and becomes the
    // first angle of the next pass.
    if (more != Answer::kOne && more != Answer::kNotAnInteger) return;
  }
}
