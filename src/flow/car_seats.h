// The people seen inside the car: while she drives, her walking character is hidden and a seated
// copy of her model sits in the driver's seat of the car she drives (getting in, then driving),
// and a rider who has boarded (level 9's sister) sits beside her. The riders hang below the
// car's seat node, so they move with the car; their hips are kept on the seat whatever the clip
// does, and a rider too tall for a low car sits lower, or is drawn smaller, so that her head
// stays under its roof. The gameplay controller's own hiding and showing is left as it is: this
// only adds what the car shows.
#pragma once

#include <string>

#include "platform/core/engine.h"
#include "platform/core/math.h"

namespace elimia {

class CarSeats : public Component {
 public:
  ObjectRef driver;     // the seated heroine: her model with an Animator on the same object
  ObjectRef passenger;  // the rider beside her, shown from `Board` on; may be unset
  std::string seat = "Model/Car/Seat";  // below each car: the driver's hip point
  std::string hips = "Hips";            // the node of a rider's model that sits on the seat
  std::string driverController = "HeroineDriving";  // restarted each time she gets in
  std::string getInState = "GetIn";                 // while it plays she slides in by the door
  float passengerSide = 0.8f;                       // metres right of the driver's hip point
  float doorSlide = 0.55f;  // metres left of the seat (the door side) where she starts
  // Fitting a rider under the roof: how far the top of each rider's head rises above her hips
  // when seated, and how far her hips may sink below the seat's hip point (into the body of a
  // low car) before she is drawn smaller. The roof is taken as the top of the car's glass.
  std::string glass = "Model/Car/Glass";
  float driverHeadTop = 0.8f;
  float passengerHeadTop = 0.7f;
  float maxSink = 0.3f;
  float roofMargin = 0.03f;

  void onAfterFrame() override;
  // The passenger gets into the car that is being driven and stays seated in it.
  void Board();

  bool driving() const { return driving_; }
  bool boarded() const { return boarded_; }
  // The car the riders sit in now (null when none is driven or boarded).
  GameObject* car() const { return car_.get(); }

 private:
  GameObject* currentCar() const;
  // How a rider whose head rises `headTop` above her hips fits in the car: her hips `sink`
  // below the seat's hip point, drawn at `scale`.
  struct Fit {
    float sink = 0;
    float scale = 1;
  };
  Fit fitIn(GameObject& car, float headTop) const;
  // Hangs a rider below the car's seat with its hips at `at` (seat space, before the fit) and
  // shows it.
  void seatIn(GameObject& rider, GameObject& car, Vec3 at, float headTop);
  bool driving_ = false;
  bool boarded_ = false;
  float sinks_[2] = {0, 0};  // the driver's and the passenger's, from their fit
  ObjectRef car_;
};

}  // namespace elimia
