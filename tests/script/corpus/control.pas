const N = 10;
var i, t: Integer; s: string;
function Sq(x: Integer): Integer; begin Result := x * x; end;
begin
  for i := 1 to N do
    case i mod 3 of
      0: t := t + Sq(i);
      1..2: if odd(i) then Inc(t) else Dec(t, 2);
    end;
  while t > 0 do begin t := t div 2; if t = 3 then Break; end;
  repeat s := s + IntToStr(t) until Length(s) > 3;
  WriteLn(Format('%d %s %.2f', [t, s, t / 3]));
end.
